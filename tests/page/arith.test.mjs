import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  findArithmeticExpression,
  evaluateArithmetic,
  formatArithmeticResult,
  arithmeticInsertion,
} from '../../src/page/editor/arithmetic.js';

test('"=" after arithmetic: what is inserted, or null when "=" is typed as usual', () => {
  const cases = [
    ['12+3', '= 15'],
    ['12+3 ', '= 15'],
    ['Total: 2 * 3 + 4', '= 10'],
    ['2+3*4', '= 14'],
    ['(2+3)*4', '= 20'],
    // The longest well-formed expression that ends at the caret counts.
    ['2*(3+4)', '= 14'],
    ['-2+5', '= 3'],
    ['Total 10-2*3', '= 4'],
    ['2 * -3', '= -6'],
    ['-(2+3)*2', '= -10'],
    ['2--3', '= 5'],
    ['x 4*5 and 6/3', '= 2'],
    ['price: 1 000+1', '= 1'],
    ['10-4-3', '= 3'],
    ['100/10/5', '= 2'],
    ['0.1+0.2', '= 0.30000000000000004'],
    ['1/3', '= 0.3333333333333333'],
    ['1/0', '= Infinity'],
    ['.5+.5', '= 1'],
    ['1.+2', '= 3'],
    ['012+1', '= 13'], // a leading zero is read as a decimal
    ['1000000000*1000000000000', '= 1e+21'],
    ['1/10000000', '= 1e-7'],
    ['0.000001*1', '= 0.000001'],
    ['999999999*999999999999', '= 999999998999000000000'],
    ['5-8', '= -3'],
    ['1/3*3', '= 1'],
    ['0/0', null],
    ['1.2.3+4', null],
    ['.+1', null],
    ['(3+4', null],
    ['3+4)', null],
    ['42', null],
    ['a+b', null],
    ['', null],
    ['12+', null],
    ['5*--3', null],
    // A piece glued to a word, a number or a bracket is part of something longer.
    ['1e3+1', null],
    ['v2+3', null],
    ['f(2+3)', null],
    ['2*(3+4', null],
    ['-5', null],
    ['(5)', null],
    ['+1+2', '= 3'],
  ];
  for (const [before, expected] of cases) assert.equal(arithmeticInsertion(before), expected, before);
});

test('the expression found is the matching end of the text', () => {
  assert.equal(findArithmeticExpression('The sum 2 + 3'), '2 + 3');
  assert.equal(findArithmeticExpression('x 4*5 and 6/3  '), '6/3');
  assert.equal(findArithmeticExpression('2*(3+4)'), '2*(3+4)');
  assert.equal(findArithmeticExpression('a -2+5\u00a0'), '-2+5');
  assert.equal(findArithmeticExpression('(1+2)*(3+4)'), '(1+2)*(3+4)');
  assert.equal(findArithmeticExpression('no numbers'), null);
});

test('the evaluator follows precedence and rejects malformed input', () => {
  assert.equal(evaluateArithmetic('(1+2)*(3+4)'), 21);
  assert.equal(evaluateArithmetic(' 8 / 2 * 4 '), 16);
  assert.equal(evaluateArithmetic('((2))'), 2);
  assert.equal(evaluateArithmetic('- 4 * 2'), -8);
  for (const bad of ['', '()', '1+', '+1', '1..2', '1(2)', '(1+2))', 'alert(1)', '1;2', '1 2+3', '--1', '0/0']) {
    assert.equal(evaluateArithmetic(bad), null, bad);
  }
  assert.equal(formatArithmeticResult(-Infinity), '-Infinity');
});
