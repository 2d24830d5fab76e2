// Runs `body`, the text of an async function, in the current page with `shell` bound to
// window.__LANTERNFLY__; answers {value} or {error} (an Error as "Name: message", else the value).
export function inPage(session, body, ...args) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const shell = window.__LANTERNFLY__;
     (${body})(...Array.prototype.slice.call(arguments, 0, -1)).then(
       (value) => done({ value: value === undefined ? null : value }),
       (error) => done(error instanceof Error ? { error: error.name + ": " + error.message, type: "Error" }
                                              : { error, type: typeof error }));`,
    ...args,
  );
}
