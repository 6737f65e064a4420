#!/usr/bin/env bash
# Writes a small SQLite demo database to the file given as $1 (replacing it).
set -euo pipefail
rm -f "$1"
sqlite3 "$1" <<'SQL'
CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(40), city VARCHAR(40), since DATE);
INSERT INTO customers VALUES
  (1, 'Anna Kovacs', 'Budapest', '2019-03-14'),
  (2, 'Jonas Berg', 'Oslo', '2020-11-02'),
  (3, 'Maria Silva', 'Lisbon', '2021-06-30'),
  (4, 'Tomas Novak', 'Prague', '2018-01-09'),
  (5, 'Lena Fischer', 'Vienna', '2022-08-21');
CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER, total NUMERIC(10,2),
  placed TIMESTAMP, note VARCHAR(200));
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
INSERT INTO orders SELECT i, 1 + i % 5, round((i * 37 % 1000) + 0.99, 2),
  datetime('2024-01-01', '+' || i || ' hours'), CASE WHEN i % 3 = 0 THEN NULL ELSE 'order ' || i END
  FROM n;
SQL
