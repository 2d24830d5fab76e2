// Reading never throws: storage may be switched off, full, or hold text written by an older build.

type StoreKind = "local" | "session";

function store(kind: StoreKind): Storage | undefined {
  try {
    if (typeof window === "undefined") return undefined;
    return kind === "local" ? window.localStorage : window.sessionStorage;
  } catch {
    return undefined;
  }
}

export function readStoredText(kind: StoreKind, key: string): string | undefined {
  try {
    const value = store(kind)?.getItem(key);
    return value === null || value === undefined ? undefined : value;
  } catch {
    return undefined;
  }
}

export function readLocalText(key: string): string | undefined {
  return readStoredText("local", key);
}

/** The stored JSON value, or undefined when absent or unparsable. */
export function readLocalJson(key: string): unknown {
  const text = readLocalText(key);
  if (text === undefined) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** Writes a value; a storage failure propagates to the caller, who decides whether it matters. */
export function writeStoredText(kind: StoreKind, key: string, value: string): void {
  const target = store(kind);
  if (!target) throw new Error("Browser storage is not available");
  target.setItem(key, value);
}

export function writeLocalText(key: string, value: string): void {
  writeStoredText("local", key, value);
}

/** For preferences whose loss only costs the user a click: a failed write is ignored. */
export function writeLocalTextQuietly(key: string, value: string): void {
  try {
    writeLocalText(key, value);
  } catch {
    // Storage full or switched off: the preference is simply not remembered.
  }
}

export function removeLocal(key: string): void {
  try {
    store("local")?.removeItem(key);
  } catch {
    // Nothing to do when storage is unavailable.
  }
}

/** Every key of the local store, or none when storage is unavailable. */
export function localKeys(): string[] {
  const target = store("local");
  if (!target) return [];
  const keys: string[] = [];
  try {
    for (let index = 0; index < target.length; index += 1) {
      const key = target.key(index);
      if (key !== null) keys.push(key);
    }
  } catch {
    return [];
  }
  return keys;
}
