// The two views every concern redraws.

//
// The sidebar's menus and the trash page show what the notes, the task
// lists and the screens hold, so whatever changes those redraws them. They
// are reached through these two, which boot points at the views before any
// control is bound (until then they do nothing), so the code that changes a
// document never depends on the views that show it.
const redraws = { sidebar: () => {}, trashPage: () => {} };

export function setRedraws({ sidebar, trashPage }) {
  redraws.sidebar = sidebar;
  redraws.trashPage = trashPage;
}

export function redrawSidebar() {
  redraws.sidebar();
}

export function redrawTrashPage() {
  redraws.trashPage();
}
