export const koKR: Record<string, string> = {};
