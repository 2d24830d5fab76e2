export { ProjectMapWindow } from "./ProjectMapWindow";
export { ProjectMapView } from "./ProjectMapView";
