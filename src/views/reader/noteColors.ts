// The four note colours, in menu order; a note with another colour is drawn as amber.

export type NoteColorKey = "amber" | "green" | "blue" | "purple";

interface NoteColor {
  key: NoteColorKey;
  labelKey: string;
  label: string;
  background: string;
  border: string;
}

export const NOTE_COLORS: readonly NoteColor[] = [
  { key: "amber", labelKey: "bookNotes.colors.amber", label: "琥珀黄", background: "var(--note-amber-bg)", border: "var(--note-amber-border)" },
  { key: "green", labelKey: "bookNotes.colors.green", label: "薄荷绿", background: "var(--note-green-bg)", border: "var(--note-green-border)" },
  { key: "blue", labelKey: "bookNotes.colors.blue", label: "天青蓝", background: "var(--note-blue-bg)", border: "var(--note-blue-border)" },
  { key: "purple", labelKey: "bookNotes.colors.purple", label: "丁香紫", background: "var(--note-purple-bg)", border: "var(--note-purple-border)" },
];

export function noteColor(key: string): NoteColor {
  return NOTE_COLORS.find((color) => color.key === key) ?? NOTE_COLORS[0]!;
}
