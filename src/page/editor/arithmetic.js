// Inline arithmetic: "=" typed after an expression writes its value.

// Characters an expression is made of, and those that may not stand right
// before one: a piece glued to a word, a number or a bracket belongs to
// something longer ("1e3+1", "1.2.3+4", "f(2+3", "(3+4") and is not computed.
const ARITH_CHAR_RE = /[0-9.\s+\-*/()]/;

const ARITH_GLUE_RE = /[\p{L}\p{N}_.()]/u;

// The arithmetic that ends `textBefore` (the text before the caret), or null:
// the longest well-formed expression with at least one operator that ends
// there (white space before the caret aside), so after "2*(3+4)" it is
// "2*(3+4)" and after "-2+5" it is "-2+5".
export function findArithmeticExpression(textBefore) {
  const text = String(textBefore);
  const end = text.replace(/\s+$/, '').length;
  let from = end;
  while (from > 0 && ARITH_CHAR_RE.test(text[from - 1])) from--;
  for (let i = from; i < end; i++) {
    if (/\s/.test(text[i]) || (i > 0 && ARITH_GLUE_RE.test(text[i - 1]))) continue;
    const piece = text.slice(i, end);
    const parsed = parseArithmetic(piece);
    if (parsed && parsed.operators > 0) return piece;
  }
  return null;
}

// Parses + - * / with parentheses and a leading minus on a number or a
// bracket; white space may stand between the parts, never inside a number.
// Answers the value in double precision (parentheses first, then * and /,
// then + and -, each from left to right) and how many operators it used, or
// null for anything malformed (a number with two points, a lone point,
// unbalanced parentheses). Numbers are read as decimals, leading zeros
// included ("012" is 12).
function parseArithmetic(expression) {
  const s = String(expression);
  let pos = 0;
  let operators = 0;
  const fail = () => {
    throw new SyntaxError('malformed arithmetic');
  };
  const skip = () => {
    while (pos < s.length && /\s/.test(s[pos])) pos++;
  };
  const peek = () => {
    skip();
    return s[pos];
  };
  const number = () => {
    const m = /^(?:[0-9]+\.?[0-9]*|\.[0-9]+)/.exec(s.slice(pos));
    if (!m) fail();
    pos += m[0].length;
    return Number(m[0]);
  };
  const factor = () => {
    if (peek() === '-') {
      pos++;
      if (peek() === '-') fail();
      return -factor();
    }
    if (peek() === '(') {
      pos++;
      const v = expr();
      if (peek() !== ')') fail();
      pos++;
      return v;
    }
    return number();
  };
  const term = () => {
    let v = factor();
    while (peek() === '*' || peek() === '/') {
      const op = s[pos++];
      operators++;
      const r = factor();
      v = op === '*' ? v * r : v / r;
    }
    return v;
  };
  const expr = () => {
    let v = term();
    while (peek() === '+' || peek() === '-') {
      const op = s[pos++];
      operators++;
      const r = term();
      v = op === '+' ? v + r : v - r;
    }
    return v;
  };
  try {
    const value = expr();
    if (peek() !== undefined) return null;
    return { value, operators };
  } catch {
    return null;
  }
}

// The value of an expression, or null when it is malformed or its result is
// not a number (0 divided by 0).
export function evaluateArithmetic(expression) {
  const parsed = parseArithmetic(expression);
  return parsed === null || Number.isNaN(parsed.value) ? null : parsed.value;
}

// JavaScript's own number-to-text is exactly the shortest round-trip decimal
// with exponent form from 1e21 and below 1e-6, and "Infinity".
export function formatArithmeticResult(value) {
  return String(value);
}

// The text to insert for "=" typed after `textBefore` ("= " + result), or null
// when there is nothing to compute and the "=" is to be typed as usual.
export function arithmeticInsertion(textBefore) {
  const expression = findArithmeticExpression(textBefore);
  if (expression === null) return null;
  const value = evaluateArithmetic(expression);
  if (value === null) return null;
  return '= ' + formatArithmeticResult(value);
}
