export { BookShelf, type BookShelfProps } from "./BookShelf";
