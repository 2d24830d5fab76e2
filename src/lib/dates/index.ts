export { formatDateTime } from "./formatDateTime";
