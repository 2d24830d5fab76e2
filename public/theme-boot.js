// Sets the theme before the first paint; the stylesheet is dark until told otherwise. A file of its
// own rather than an inline script, since the window's page policy runs scripts from the
// application's origin only.
try {
  document.documentElement.setAttribute("data-theme", localStorage.getItem("lanternfly-theme") === "light" ? "light" : "dark");
} catch (error) {
  document.documentElement.setAttribute("data-theme", "dark");
}
