// Column widths: the defaults, dragging, and which expand buttons show.

export const SIDEBAR_WIDTH_PX = 260;

export const LIST_WIDTH_PX = 320;

export const SIDEBAR_RAIL_PX = 60;

// Width of the sidebar dragged to a pointer at `clientX`: under 120 it
// snaps to the icon rail, above 400 it stops.
export function sidebarDragWidth(clientX) {
  if (clientX < 120) return { width: SIDEBAR_RAIL_PX + 'px', collapsed: true };
  return { width: Math.min(clientX, 400) + 'px', collapsed: false };
}

// Width of the note list dragged to `clientX`, measured from the sidebar's
// rendered right edge: under 50 it collapses, above 500 it stops.
export function listDragWidth(clientX, sidebarWidth) {
  const w = clientX - sidebarWidth;
  if (w < 50) return { width: '0px', collapsed: true };
  return { width: Math.min(w, 500) + 'px', collapsed: false };
}

// Which expand buttons show for the two columns' collapsed states.
export function expandButtonsVisibility(sidebarCollapsed, listCollapsed) {
  return {
    sidebarAlt: sidebarCollapsed && listCollapsed,
    sidebarInList: sidebarCollapsed && !listCollapsed,
    list: listCollapsed,
  };
}

export const NARROW_LAYOUT_QUERY = '(max-width: 768px)';
