// Text selection shared by the source viewer and the reader.
//   selectionPin.bind(scrollRoot, overlayContainer, overlayLayer); selectionPin.pinCurrentSelection();
//   selectionPin.pinnedText(); selectionPin.restore(); selectionPin.clear();   // one pin per page
//   selectionLineSpan(anchorLine, focusLine, total) → { startLine, endLine } (an upward drag 12→9 is 9-12)
export { selectionPin, selectionLineSpan, type SelectionDetail } from "./selectionPin";
