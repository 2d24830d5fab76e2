// The reader area: the book reader (also shown inside the main window) and the reader window.
export { BookReader } from "./BookReader";
export { ReaderWindow, ReaderWindowPage } from "./ReaderWindow";
