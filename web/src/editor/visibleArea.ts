/** A rectangle in window coordinates. */
export type Area = { left: number; top: number; right: number; bottom: number };

/** Room kept between the graph and the edges of what the user sees. */
const MARGIN = 24;
/** Below this size the visible part is no place for the graph: the whole canvas is used instead. */
const SMALLEST = 96;

function areaOf(rect: DOMRect): Area {
  return { left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom };
}

function intersect(a: Area, b: Area): Area {
  return {
    left: Math.max(a.left, b.left),
    top: Math.max(a.top, b.top),
    right: Math.min(a.right, b.right),
    bottom: Math.min(a.bottom, b.bottom),
  };
}

function clips(element: Element): boolean {
  const style = getComputedStyle(element);
  return style.overflowX !== "visible" || style.overflowY !== "visible";
}

/** The part of `element` inside the window and inside every ancestor that clips or scrolls it. */
export function visibleArea(element: Element): Area {
  let area = intersect(areaOf(element.getBoundingClientRect()), {
    left: 0,
    top: 0,
    right: window.innerWidth,
    bottom: window.innerHeight,
  });
  for (let parent = element.parentElement; parent; parent = parent.parentElement) {
    if (clips(parent)) area = intersect(area, areaOf(parent.getBoundingClientRect()));
  }
  return area;
}

type Pixels = `${number}px`;
export type SidePadding = { top: Pixels; right: Pixels; bottom: Pixels; left: Pixels };

/**
 * Padding that places what is fitted inside the visible part of `element`, or nothing when too little
 * of it is visible.
 */
export function paddingToVisible(element: Element): SidePadding | undefined {
  const whole = areaOf(element.getBoundingClientRect());
  const seen = visibleArea(element);
  if (seen.right - seen.left < SMALLEST || seen.bottom - seen.top < SMALLEST) return undefined;
  const px = (hidden: number): Pixels => `${Math.max(0, hidden) + MARGIN}px`;
  return {
    top: px(seen.top - whole.top),
    right: px(whole.right - seen.right),
    bottom: px(whole.bottom - seen.bottom),
    left: px(seen.left - whole.left),
  };
}

/** Whether `area` lies wholly inside the visible part of `element`. */
export function isInView(element: Element, area: Area): boolean {
  const seen = visibleArea(element);
  return area.left >= seen.left && area.top >= seen.top && area.right <= seen.right && area.bottom <= seen.bottom;
}
