// Why a citation failed its check, worded in the interface language from the reason's code. The
// reason text stays on the entry as the back end wrote it (the writing pipeline hands it to the
// model); an entry without a code the page knows shows that text.

import { liveText, type LiveText } from "../text/liveText";
import type { InvalidFact } from "../../types";

export type InvalidCitationReason = "fileMissing" | "lineOutOfRange" | "outsideTree";

export function invalidCitationText(entry: Pick<InvalidFact, "reason"> & Partial<Pick<InvalidFact, "reasonCode" | "lineCount">>): LiveText {
  switch (entry.reasonCode) {
    case "fileMissing":
    case "outsideTree":
      return liveText(`citationFailure.${entry.reasonCode}`);
    case "lineOutOfRange":
      // The sample's citations are checked without the file's length.
      return entry.lineCount !== undefined ? liveText("citationFailure.lineOutOfRange", { count: entry.lineCount }) : liveText("citationFailure.lineOutOfRangeBare");
    default:
      return entry.reason;
  }
}
