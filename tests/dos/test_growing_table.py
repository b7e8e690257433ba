"""A race in one DOSBox session: the output of each run is a host hard link to
its table, while a host program appends records to every table. Each run
converts what the table held and replaces the link by a new file; every table
keeps each byte it had, with the records appended after it. FreeDOS's disk is
a copy of the folder made before the boot, which no host program reaches.
"""

import os

from support import places, process
import dos_support as dos

RUNS = 50
# Seconds between two rounds of the appender over all the tables: none, so that a table grows
# between any two of a run's looks at it (the content rule of old lost one table in ten so).
PAUSE = 0
RECORD_LENGTH = 10  # where a table's header keeps its record length (16 bits)


class GrowingTableTest(dos.DosTest):
    def test_a_host_hard_link_to_a_table_being_appended_to(self):
        # The table ends with its end mark, which ends the records that sdfout reads.
        name, make, base, _ = dos.EXAMPLES["sdfout"]
        data = make()
        record = b" " + b"A" * (int.from_bytes(data[RECORD_LENGTH:RECORD_LENGTH + 2], "little") - 1)
        runs = []
        for number in range(RUNS):
            folder = f"R{number:02d}"
            dos.put_files(self.path(folder), {name: data})
            source = self.path(os.path.join(folder, name))
            output = self.path(os.path.join(folder, dos.output_of("sdfout", base)))
            os.link(source, output)
            runs.append((self.dos_run("sdfout", [base], "C:\\" + folder), folder, source, output))
        with process.Appender([source for _, _, source, _ in runs], record, PAUSE):
            self.session.execute()
        self.assertVectorsGivenBack()
        for run, folder, source, output in runs:
            with self.subTest(folder):
                table = places.contents_of(source)
                self.assertEqual(table[:len(data)], data, "the table lost bytes")
                self.assertGreater(len(table), len(data), "nothing was appended")
                self.assertConverted(run, "sdfout", folder)
                self.assertFalse(os.path.samefile(source, output))


if __name__ == "__main__":
    dos.main(runners=("dosbox",))
