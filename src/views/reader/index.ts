// The reader area: the book reader (also shown inside the main window) and the reader window.
export { BookReader, type BookReaderProps } from "./BookReader";
export { ReaderWindow, ReaderWindowPage, type ReaderWindowProps } from "./ReaderWindow";
