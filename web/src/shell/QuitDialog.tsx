import { Power } from "lucide-react";
import { AlertDialog } from "../components/AlertDialog";
import { translate } from "../i18n/language";

export type QuitDialogProps = {
  title: string;
  text: string;
  onCancel: () => void;
  onConfirm: () => void;
  confirmLabel?: string;
};

/** The red confirmation modal of quitting, and of stopping one bot. It has no Escape shortcut. */
export function QuitDialog({ title, text, onCancel, onConfirm, confirmLabel }: QuitDialogProps) {
  return (
    <AlertDialog
      icon={<Power size={24} />}
      danger
      title={title}
      text={text}
      confirmLabel={confirmLabel ?? translate("Arrêter tous les bots et quitter")}
      onCancel={onCancel}
      onConfirm={onConfirm}
    />
  );
}
