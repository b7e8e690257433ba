// npm dbffile as a producer: "make" builds a table from a JSON description on
// stdin, "read FILE" prints what dbffile's own reader finds in a table.
// dbffile installs into tests/producers/node_modules (.ci/install.d/producers.sh).
'use strict';
const { DBFFile, DELETED } = require('dbffile');

async function make(description) {
  const fields = description.fields.map((f) => ({
    name: f.name, type: f.type, size: f.width, decimalPlaces: f.decimals || 0,
  }));
  const options = description.version === undefined ? {} : { fileVersion: description.version };
  const table = await DBFFile.create(description.file, fields, options);
  const records = description.records.map((r) => {
    const record = {};
    fields.forEach((f, i) => {
      const value = r.values[i];
      if (value !== null && f.type === 'D') record[f.name] = new Date(value + 'T00:00:00Z');
      else if (value !== null && f.type === 'T') record[f.name] = new Date(value);
      else record[f.name] = value;
    });
    return record;
  });
  if (records.length > 0) await table.appendRecords(records);
}

async function read(path) {
  // Loose mode: dbffile's strict mode refuses a dBASE IV table (0x8B) that has no memo file,
  // even its own.
  const table = await DBFFile.open(path, { includeDeletedRecords: true, readMode: 'loose' });
  const fields = table.fields.map((f) => ({
    name: f.name, type: f.type, width: f.size, decimals: f.decimalPlaces || 0,
  }));
  const records = (await table.readRecords(table.recordCount)).map((r) => ({
    deleted: r[DELETED] === true,
    raw: null,
    values: table.fields.map((f) => {
      const value = r[f.name];
      if (value instanceof Date) return value.toISOString().slice(0, 10).replace(/-/g, '');
      return value === undefined ? null : value;
    }),
  }));
  return { fields, records };
}

async function main() {
  const [command, path] = process.argv.slice(2);
  if (command === 'make') {
    const chunks = [];
    for await (const chunk of process.stdin) chunks.push(chunk);
    await make(JSON.parse(Buffer.concat(chunks).toString('utf8')));
  } else {
    process.stdout.write(JSON.stringify(await read(path)));
  }
}

main().catch((error) => {
  process.stderr.write(`${error.stack}\n`);
  process.exit(1);
});
