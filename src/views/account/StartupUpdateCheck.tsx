import { useEffect, useState } from "react";
import { checkAppUpdate, type AppUpdateStatus } from "../../lib/reporting";
import { ForceUpdateDialog, shouldBlockForUpdate } from "./ForceUpdateDialog";

/** Mounted once by the main window: checks for an update after opening and blocks on a forced one. */
export function StartupUpdateCheck() {
  const [status, setStatus] = useState<AppUpdateStatus | null>(null);
  useEffect(() => {
    let active = true;
    void checkAppUpdate().then((result) => active && setStatus(result));
    return () => {
      active = false;
    };
  }, []);
  return shouldBlockForUpdate(status) && status ? <ForceUpdateDialog updateInfo={status} /> : null;
}
