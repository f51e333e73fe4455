// Tisko Notes page: one module. Pure logic (ids, excerpts, conversions,
// arithmetic, retention, export builders) lives in exported functions that
// take their inputs (time, random numbers, libraries) as arguments, so node's
// test runner imports this file without a DOM. Everything that touches the
// document runs only when a document exists (see the start section at the end).
//
// Each section below belongs to one concern; keep code inside its section.

// ===== core: state, bridge, shared helpers =====

// ===== dialogs =====

// ===== profiles and unlocking =====

// ===== notes workspace =====

// ===== trash and retention =====

// ===== note rendering and Markdown conversion =====

// ===== editor tools =====

// ===== task lists =====

// ===== settings and appearance =====

// ===== exports =====

// ===== layout and picture-in-picture =====

// ===== auto-lock =====

// ===== start =====
