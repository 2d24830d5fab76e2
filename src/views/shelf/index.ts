export { BookShelf } from "./BookShelf";
