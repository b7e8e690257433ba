/* The header of every .dbs that harbour_structures runs in Harbour, the one
   place for what dBASE IV has and Harbour lacks, and for the command the
   test takes for itself. The script's own lines follow it, as they stand.
   Harbour has the rest of what the scripts use: CLOSE ALL, CLEAR ALL, SET
   SAFETY (which does nothing there), SET TYPEAHEAD and its buffer, and the
   string expressions of the keyboard lines. */

/* SET DBTRAP: a setting of dBASE IV that Harbour has no command for. The
   script turns it off, which changes nothing that the test reads. */
#command SET DBTRAP <x:ON,OFF> =>

/* KEYBOARD: dBASE IV adds the keys of the string to those that wait in the
   type-ahead buffer. Harbour's KEYBOARD empties the buffer first, and keeps
   the string outside it, whatever its size; hb_keyPut() adds the keys to the
   buffer, one by one, as dBASE IV does. */
#command KEYBOARD <x> => hb_keyPut( <x> )

/* CREATE is the test's. Harbour's own rule reads the command and gives the
   table's name as it would to create a table: a name as it stands as a
   literal, an expression in parentheses as its value. The call that the rule
   makes goes to the host's Design_Screen, which reads the keys waiting for
   the design screen, in place of __dbCreate. */
#xtranslate __dbCreate( => Design_Screen(
