// The notice after a scan invites the user to browse the project map before planning. Before a
// book exists the project page has no map of its own, so the invitation comes with the button that
// opens the map window for the source; it is offered only for a map that window finds: one the
// model wrote, which is stored for the source. A map built from the scan alone is not stored, and
// its notice does not invite.

import { mentionsCatalogueKey, type LiveText } from "../i18n/liveText";
import type { ProjectMap } from "../types";

const MAP_INVITATION_KEY = "app.mapReadyOpenFirst";

export function offersMapWindow(notice: LiveText | null | undefined, projectMap: Pick<ProjectMap, "mapSource"> | null | undefined): boolean {
  return projectMap?.mapSource === "ai" && mentionsCatalogueKey(notice, MAP_INVITATION_KEY);
}
