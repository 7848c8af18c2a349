import brandPicture from "../../public/branding/vorlane-256.png?inline";
import { translate } from "../i18n/language";

/** The brand picture, carried inside the script so that it shows without any request. */
export function BrandImage({ className = "" }: { className?: string }) {
  return <img className={className} src={brandPicture} alt="" width={256} height={256} />;
}

export function Brand() {
  return (
    <div className="brand">
      <div className="brand-mark">
        <BrandImage />
      </div>
      <div>
        {translate("Vorlane")} <b>{translate("Lab")}</b>
        <small>{translate("VOTRE BOT. VOS RÈGLES.")}</small>
      </div>
    </div>
  );
}
