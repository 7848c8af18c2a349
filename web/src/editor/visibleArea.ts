/** A rectangle in window coordinates. */
export type Area = { left: number; top: number; right: number; bottom: number };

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

/** A rectangle relative to an element's top-left corner. */
export type Frame = { x: number; y: number; width: number; height: number };

/** The part of `element` that the user sees, relative to it; the whole element when too little shows. */
export function visibleFrame(element: Element): Frame {
  const whole = element.getBoundingClientRect();
  const seen = visibleArea(element);
  const width = seen.right - seen.left;
  const height = seen.bottom - seen.top;
  if (width < SMALLEST || height < SMALLEST) return { x: 0, y: 0, width: whole.width, height: whole.height };
  return { x: seen.left - whole.left, y: seen.top - whole.top, width, height };
}

/** Whether `area` lies wholly inside the visible part of `element`. */
export function isInView(element: Element, area: Area): boolean {
  const seen = visibleArea(element);
  return area.left >= seen.left && area.top >= seen.top && area.right <= seen.right && area.bottom <= seen.bottom;
}
