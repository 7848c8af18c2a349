import { navLabel, type NavKey } from "../i18n/language";

/** Holds the route of a page that is not part of this build yet. */
export function PlaceholderPage({ navKey }: { navKey: NavKey }) {
  return (
    <div className="page-heading">
      <div>
        <h1>{navLabel(navKey)}</h1>
      </div>
    </div>
  );
}
