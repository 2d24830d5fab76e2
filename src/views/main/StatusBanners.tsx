/** The view's error and success banners; each shows only when its text is set. */
export function StatusBanners({ error, notice }: { error?: string | null; notice?: string | null }) {
  return (
    <>
      {error && (
        <div className="error-banner" role="alert">
          {error}
        </div>
      )}
      {notice && (
        <div className="success-banner" role="status">
          {notice}
        </div>
      )}
    </>
  );
}
