import type { ReactNode } from "react";
import { Check, ChevronRight } from "lucide-react";

export function PageHeading(props: { overline: string; title: string; description: string; children?: ReactNode }) {
  return (
    <div className="page-heading">
      <div>
        <div className="eyebrow">{props.overline}</div>
        <h1>{props.title}</h1>
        <p>{props.description}</p>
      </div>
      <div className="heading-actions">{props.children}</div>
    </div>
  );
}

export function StatCard(props: { label: string; value: ReactNode; unit?: string; icon: ReactNode; note: string }) {
  return (
    <article className="stat">
      <div className="stat-top">
        <span>{props.label}</span>
        {props.icon}
      </div>
      <strong>
        {props.value}
        <small>{props.unit ?? ""}</small>
      </strong>
      <div className="stat-note">
        <span className="tiny-dot" />
        {props.note}
      </div>
    </article>
  );
}

export function StepButton(props: { n: string; done: boolean; title: string; subtitle: string; action: () => void }) {
  return (
    <button type="button" className={props.done ? "step done" : "step"} onClick={props.action}>
      <span className="step-number">{props.done ? <Check size={15} /> : props.n}</span>
      <span>
        <strong>{props.title}</strong>
        <small>{props.subtitle}</small>
      </span>
      <ChevronRight size={15} />
    </button>
  );
}

export function IconBox({ children, tone = "" }: { children: ReactNode; tone?: "red" | "green" | "" }) {
  return <div className={tone ? `icon-box ${tone}` : "icon-box"}>{children}</div>;
}
