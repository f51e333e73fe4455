// Which of the sidebar's places is shown.

import { byId, pageAll } from '../core/dom.js';

// Which of the sidebar's places is shown: "notes", "trash" or "tasks".
export const navState = { activeNav: 'notes' };

export function markActiveNav(nav) {
  for (const item of pageAll('.nav-item', byId('sidebar'))) {
    item.classList.toggle('active', item.dataset.nav === nav);
  }
  navState.activeNav = nav;
}
