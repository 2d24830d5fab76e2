export { ProjectMapWindow } from "./ProjectMapWindow";
export { ProjectMapView, type ProjectMapViewProps } from "./ProjectMapView";
