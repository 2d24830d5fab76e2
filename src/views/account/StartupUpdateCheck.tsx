import { useQuery } from "@tanstack/react-query";
import { appUpdateRead } from "../../lib/query";
import { ForceUpdateDialog, shouldBlockForUpdate } from "./ForceUpdateDialog";

/** Mounted once by the main window: checks for an update after opening and blocks on a forced one. */
export function StartupUpdateCheck() {
  const status = useQuery(appUpdateRead()).data ?? null;
  return shouldBlockForUpdate(status) && status ? <ForceUpdateDialog updateInfo={status} /> : null;
}
