// Kept texts live with the other language-free helpers; the interface imports them from here too.
export * from "../lib/text/liveText";
