"""DOS device names in the DOS programs, in one session of DOSBox or FreeDOS:
NUL, PRN, LPT1 and COM1 are devices whatever the extension, so a base name of
one of them reads an empty input and writes into the device, and ends: it
completes, or stops with DOS's own answer where the device refuses the write;
no file of that name appears. DOS tells CON, whose input is the keyboard, from them by
the console bits of its device information word.
"""

import os

import dos_support as dos

# What each program writes for an empty input: sdfout nothing, fldprg its script for no fields
# and tagprg its script for no tags; on NUL all of it goes nowhere, DOSBox's PRN and LPT1 take it
# and keep none of it, and its COM1, with no serial port behind it, refuses it.
PROGRAMS = dos.PROGRAMS
# Devices that hand a read bytes without end in DOSBox, as NUL does: an input of one is read as empty.
ENDLESS = ("NUL", "PRN", "LPT1", "COM1")
# The device information word's bits: a character device, and the standard input and output device.
CHARACTER_DEVICE = 0x80
CONSOLE = 0x03


class DeviceTest(dos.DosTest):
    def test_devices_are_empty_inputs_whatever_the_extension(self):
        os.makedirs(self.path("DEV"))
        runs = {}
        for program in PROGRAMS:
            for device in ENDLESS:
                output = dos.output_of(program, device)
                # DOS's own answer to a write to that output, from the probe.
                asked = self.session.run(f"C:\\DBT\\PROBE FILL {output} 1 x", "C:\\DEV", screen=False)
                runs[program, device] = (self.dos_run(program, [device], "C:\\DEV"), asked)
        self.session.execute()
        self.assertVectorsGivenBack()
        for (program, device), (run, asked) in runs.items():
            with self.subTest(program, device=device):
                if asked.status == 0 or program == "sdfout":
                    self.assertEqual((run.status, run.stdout), (0, b""))
                    self.assertEqual(dos.console_lines(run.screen),
                                     dos.BANNERS[program] + [dos.completion(program, device)])
                else:
                    self.assertFailure(run, asked.status)
        self.assertEqual(os.listdir(self.path("DEV")), [])

    def test_con_is_told_from_the_other_devices(self):
        names = ("CON", "CON.DBF") + ENDLESS + tuple(device + ".DBF" for device in ENDLESS)
        for number, name in enumerate(names):
            self.session.batch(f"C:\\DBT\\PROBE DEVICE {name} C:\\DBT\\D{number}.BIN")
        self.session.execute()
        for number, name in enumerate(names):
            with self.subTest(name):
                with open(os.path.join(self.session.own, f"D{number}.BIN"), "rb") as f:
                    word = int.from_bytes(f.read(), "little")
                self.assertTrue(word & CHARACTER_DEVICE, hex(word))
                self.assertEqual(word & CONSOLE != 0, name.startswith("CON"), hex(word))


if __name__ == "__main__":
    dos.main()
