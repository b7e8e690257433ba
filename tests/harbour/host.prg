/* The xBase side of the harbour_ tests: a Harbour program that opens a table
   and runs dbConv's output inside it, compiled at run time, then writes what
   Harbour made of it as tab-separated lines on standard output. */

#include "hbextern.ch"
#include "dbinfo.ch"
#include "set.ch"

REQUEST DBFCDX

#define TAB     Chr( 9 )
/* Exit statuses the test scripts tell apart. */
#define STOPPED_BY_ERROR   2
#define NOT_COMPILED       3

/* host tags TABLE IDX: IDX as a procedure, run with TABLE open; the tags it
   built, then how many del_tags left.
   host dump TABLE: every record of TABLE, deleted ones included.
   host run PRG: the commands of PRG as a procedure, then every record of the
   table they leave open, with the memo fields of the table related to it.
   host structure DBS HEADER: the lines of DBS as a procedure, after the
   lines of the file HEADER (which hands create to Design_Screen); then the
   keys still waiting. */
PROCEDURE Main( cMode, cFirst, cSecond )
   LOCAL hModule

   rddSetDefault( "DBFCDX" )
   rddInfo( RDDI_MEMOTYPE, DB_MEMO_DBT, "DBFCDX" )
   ErrorBlock( {| oError | Stopped( oError ) } )

   SWITCH cMode
   CASE "tags"
      dbUseArea( .T., , cFirst, , .F., .F. )
      hModule := Compiled( "PROCEDURE Built_" + Chr( 13 ) + Chr( 10 ) + hb_MemoRead( cSecond ) )
      Do( hb_hrbGetFunSym( hModule, "BUILT_" ) )
      WriteTags()
      Do( hb_hrbGetFunSym( hModule, "DEL_TAGS" ) )
      Say( { "left", hb_ntos( ordCount() ) } )
      EXIT
   CASE "dump"
      dbUseArea( .T., , cFirst, , .F., .F. )
      WriteRecords()
      EXIT
   CASE "run"
      hModule := Compiled( "PROCEDURE Load_" + Chr( 13 ) + Chr( 10 ) + hb_MemoRead( cFirst ) )
      Do( hb_hrbGetFunSym( hModule, "LOAD_" ) )
      WriteRecords()
      EXIT
   CASE "structure"
      /* GT CGI answers every look at the keyboard with an Enter, which would
         join the keys the script queued; GT NUL has no keyboard but the
         type-ahead buffer. */
      hb_gtSelect( hb_gtCreate( "NUL" ) )
      hModule := Compiled( '#include "' + cSecond + '"' + Chr( 13 ) + Chr( 10 ) + ;
                           "PROCEDURE Script_" + Chr( 13 ) + Chr( 10 ) + hb_MemoRead( cFirst ) )
      Do( hb_hrbGetFunSym( hModule, "SCRIPT_" ) )
      Say( { "left", KeysWaiting() } )
      EXIT
   OTHERWISE
      Say( { "error", "unknown mode " + hb_CStr( cMode ) } )
      ErrorLevel( STOPPED_BY_ERROR )
   ENDSWITCH

   RETURN

/* The module compiled from cText, loaded; a text that does not compile ends
   the run with NOT_COMPILED, the compiler's messages on standard error. */
STATIC FUNCTION Compiled( cText )
   LOCAL cCode := hb_compileFromBuf( cText, "-n2", "-q0" )

   IF cCode == NIL
      Say( { "not compiled" } )
      ErrorLevel( NOT_COMPILED )
      QUIT
   ENDIF

   RETURN hb_hrbLoad( cCode )

STATIC PROCEDURE WriteTags()
   LOCAL nTag

   FOR nTag := 1 TO ordCount()
      Say( { "tag", hb_StrToHex( ordName( nTag ) ), hb_StrToHex( ordKey( nTag ) ), ;
             hb_StrToHex( ordFor( nTag ) ), iif( ordDescend( nTag ), "T", "F" ), ;
             iif( ordIsUnique( nTag ), "T", "F" ) } )
   NEXT

   RETURN

/* One line per record: its number, its deletion flag, then each field as
   name, type and value; a field of a table related to this one by SET
   RELATION follows when it is a memo field. */
STATIC PROCEDURE WriteRecords()
   LOCAL nArea := Select(), aLine, nField, nRelation, nChild

   Say( { "count", hb_ntos( LastRec() ) } )
   dbGoTop()
   DO WHILE ! Eof()
      aLine := { "record", hb_ntos( RecNo() ), iif( Deleted(), "T", "F" ) }
      FOR nField := 1 TO FCount()
         AAdd( aLine, FieldName( nField ) + "=" + FieldType( nField ) + ":" + Value( FieldGet( nField ) ) )
      NEXT
      FOR nRelation := 1 TO 255
         nChild := dbRSelect( nRelation )
         IF nChild == 0
            EXIT
         ENDIF
         FOR nField := 1 TO ( nChild )->( FCount() )
            IF ( nChild )->( FieldType( nField ) ) == "M"
               AAdd( aLine, "related:" + ( nChild )->( FieldName( nField ) ) + "=M:" + ;
                     Value( ( nChild )->( FieldGet( nField ) ) ) )
            ENDIF
         NEXT
      NEXT
      Say( aLine )
      dbSelectArea( nArea )
      dbSkip()
   ENDDO

   RETURN

/* create as a script runs it: the name it received, as Harbour evaluated it
   (its type, then its value), the type-ahead size in force, and every key
   that waits for the design screen, in order. */
FUNCTION Design_Screen( xName )
   Say( { "create", ValType( xName ), Value( xName ), hb_ntos( Set( _SET_TYPEAHEAD ) ), KeysWaiting() } )
   RETURN NIL

/* Every key waiting in the type-ahead buffer, taken out of it, as decimal
   codes joined by commas. */
STATIC FUNCTION KeysWaiting()
   LOCAL cKeys := "", nKey

   DO WHILE ( nKey := Inkey() ) != 0
      cKeys += iif( Empty( cKeys ), "", "," ) + hb_ntos( nKey )
   ENDDO

   RETURN cKeys

/* A field's value as hex: a string's own bytes, anything else as Harbour
   writes it back as an expression. */
STATIC FUNCTION Value( xValue )
   RETURN hb_StrToHex( iif( HB_ISSTRING( xValue ), xValue, hb_ValToExp( xValue ) ) )

STATIC PROCEDURE Say( aWords )
   LOCAL cLine := "", cWord

   FOR EACH cWord IN aWords
      cLine += iif( cWord:__enumIndex() > 1, TAB, "" ) + cWord
   NEXT
   OutStd( cLine + hb_eol() )

   RETURN

/* A runtime error ends the run, named with the procedure compiled from the
   text and its line there, so that the test knows which command met it. */
STATIC PROCEDURE Stopped( oError )
   LOCAL nLevel := 1

   DO WHILE ! Empty( ProcName( nLevel ) ) .AND. ! ProcName( nLevel ) $ "BUILT_|DEL_TAGS|LOAD_|SCRIPT_"
      nLevel++
   ENDDO
   Say( { "error", oError:subsystem + "/" + hb_ntos( oError:subCode ) + " " + ;
          AllTrim( oError:description + " " + oError:operation ), ProcName( nLevel ), ;
          hb_ntos( ProcLine( nLevel ) ) } )
   ErrorLevel( STOPPED_BY_ERROR )
   QUIT

   RETURN
