export const ruRU: Record<string, string> = {};
