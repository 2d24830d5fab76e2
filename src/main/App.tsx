export function App() {
  return (
    <main className="app-shell">
      <h1>Lanternfly</h1>
    </main>
  );
}
