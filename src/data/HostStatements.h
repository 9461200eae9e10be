#pragma once

// The statements of the host database, exactly as the host installation expects them.

#include <QString>

namespace data::sql {

inline constexpr const char* dseDatenbankversion = R"sql(select
  schluessel,
  varwert
from
  einstellungen
where
  (lower(schluessel) = 'datenbankversion')
)sql";

inline constexpr const char* dseMitarbeiter = R"sql(select
  m.mitarbeiternr,
  trim(coalesce(m.vorname, '') || coalesce(' ' || m.name,  '')) as name,
  m.loginname,
  m.passwort,
  coalesce(iif(m.mitarbeitergruppe = 0, g.mbartikel, m.mbartikel), 0) as mbartikel,
  coalesce(iif(m.mitarbeitergruppe = 0, g.mbauswertungen, m.mbauswertungen), 0) as mbauswertungen,
  coalesce(iif(m.mitarbeitergruppe = 0, g.mbbestellungen, m.mbbestellungen), 0) as mbbestellungen,
  coalesce(iif(m.mitarbeitergruppe = 0, g.mbkunden, m.mbkunden), 0) as mbkunden,
  coalesce(iif(m.mitarbeitergruppe = 0, g.mbmitarbeiter, m.mbmitarbeiter), 0) as mbmitarbeiter,
  coalesce(iif(m.mitarbeitergruppe = 0, g.mbrechnungen, m.mbrechnungen), 0) as mbrechnungen,
  coalesce(iif(m.mitarbeitergruppe = 0, g.mbsystem, m.mbsystem), 0) as mbsystem,
  coalesce(iif(m.mitarbeitergruppe = 0, g.mbtools, m.mbtools), 0) as mbtools,
  coalesce(iif(m.mitarbeitergruppe = 0, g.mblieferanten, m.mblieferanten), 0) as mblieferanten,
  coalesce(iif(m.mitarbeitergruppe = 0, g.mbwawi, m.mbwawi), 0) as mbwawi
from
  mitarbeiter m left outer join
  mitarbeitergruppen g on g.mitarbeitergruppe = m.mitarbeitergruppe
where
  (m.gesperrt = 0) and
  (m.geloescht = 0) and
  (m.austritt is null)
order by
  m.loginname
)sql";

// The register named like the station comes first, else the one of the smallest id: the
// server sorts a union to remove its duplicates, so without an order of its own the smallest
// id would always come first, whatever the station.
inline constexpr const char* dseKassenID = R"sql(select
  id,
  bezeichnung,
  1 as rang
from
  kassen
where
  (lower(bezeichnung) = lower(:bezeichnung))
union
select
  id,
  bezeichnung,
  2 as rang
from
  kassen
where
  (id = (select min(id) from kassen))
order by
  3, 1
)sql";

inline constexpr const char* dseServerDatum = R"sql(select
  current_date as datum
from
  rdb$database;
)sql";

inline constexpr const char* qryInsVorgangV8 = R"sql(insert into vorgangsprotokoll(
  kellnerid,
  kellner, 
  vorgang, 
  kassenid,
  kategorie,
  vorgangsnr,
  signaturtyp
)
values(
  :kellnerid,
  :kellner, 
  :vorgang, 
  :kassenid,
  :kategorie,
  0,
  0
)
)sql";

inline constexpr const char* qryInsVorgang = R"sql(insert into vorgangsprotokoll(
  kellner, 
  vorgang, 
  kassenid,
  kategorie
)
values(
  :kellner, 
  :vorgang, 
  :kassenid,
  :kategorie
)
)sql";

inline constexpr const char* dseSettings = R"sql(select
  schluessel,
  numwert
from
  einstellungen
where
  (lower(schluessel) starts with 'mwstsatz')
)sql";

// The same rows, locked by the general save's transaction: the rate it reads as a slot's
// old one stays so until it commits, and another till's open change fails the save.
inline constexpr const char* dseSettingsLocked = R"sql(select
  schluessel,
  numwert
from
  einstellungen
where
  (lower(schluessel) starts with 'mwstsatz')
with lock
)sql";

inline constexpr const char* dseKassenbuchkonten = R"sql(select distinct
  kontobezeichnung,
  kontonr,
  steuersatz,
  min(mwstsatznr) as mwstsatznr
from
  (select
     k.kontobezeichnung,
     k.kontonr,
     k.steuersatz,
     0 as mwstsatznr
   from
     kassenbuchkonten k
   where
     (not k.kontobezeichnung is null) and
     (k.steuersatz = (select e.numwert from einstellungen e where (lower(e.schluessel) = 'mwstsatz0')))
   union all
   select
     k.kontobezeichnung,
     k.kontonr,
     k.steuersatz,
     1 as mwstsatznr
   from
     kassenbuchkonten k
   where
     (not k.kontobezeichnung is null) and
     (k.steuersatz = (select e.numwert from einstellungen e where (lower(e.schluessel) = 'mwstsatz1')))
   union all
   select
     k.kontobezeichnung,
     k.kontonr,
     k.steuersatz,
     2 as mwstsatznr
   from
     kassenbuchkonten k
   where
     (not k.kontobezeichnung is null) and
     (k.steuersatz = (select e.numwert from einstellungen e where (lower(e.schluessel) = 'mwstsatz2')))
   union all
   select
     k.kontobezeichnung,
     k.kontonr,
     k.steuersatz,
     3 as mwstsatznr
   from
     kassenbuchkonten k
   where
     (not k.kontobezeichnung is null) and
     (k.steuersatz = (select e.numwert from einstellungen e where (lower(e.schluessel) = 'mwstsatz3')))
   union all
   select
     k.kontobezeichnung,
     k.kontonr,
     k.steuersatz,
     4 as mwstsatznr
   from
     kassenbuchkonten k
   where
     (not k.kontobezeichnung is null) and
     (k.steuersatz = (select e.numwert from einstellungen e where (lower(e.schluessel) = 'mwstsatz4'))))
group by
  kontobezeichnung,
  kontonr,
  steuersatz
order by
  4

)sql";

inline constexpr const char* qrySetVatRate = R"sql(update
  einstellungen
set
  numwert = :numwert
where
  (lower(schluessel) = lower(:schluessel))
)sql";

// Only the accounts of that name that still carry the slot's old rate follow it;
// a same-named account with another rate keeps its own. Several names go in one statement,
// each updated in the order given, and which of them moved rows comes back with it ("1" or
// "0" per name; a NULL name is no account): over a line to a branch office a round trip per
// name, and one more to ask how many rows it moved, were most of the general save.
inline constexpr int AccountsPerStatement = 20;

inline QString qrySetKassenbuchkonto()
{
    QString head = QStringLiteral("execute block (\n  steuersatz type of column kassenbuchkonten.steuersatz = :steuersatz");
    QString body;
    for (int k = 1; k <= AccountsPerStatement; ++k) {
        head += QStringLiteral(",\n  kontobezeichnung%1 type of column kassenbuchkonten.kontobezeichnung = :kontobezeichnung%1"
                               ",\n  steuersatzalt%1 type of column kassenbuchkonten.steuersatz = :steuersatzalt%1")
                    .arg(k);
        body += QStringLiteral("  if (kontobezeichnung%1 is null) then\n"
                               "    bewegt = bewegt || '0';\n"
                               "  else\n"
                               "  begin\n"
                               "    update\n"
                               "      kassenbuchkonten\n"
                               "    set\n"
                               "      steuersatz = :steuersatz\n"
                               "    where\n"
                               "      (kontobezeichnung = :kontobezeichnung%1) and\n"
                               "      (steuersatz = :steuersatzalt%1);\n"
                               "    bewegt = bewegt || iif(row_count > 0, '1', '0');\n"
                               "  end\n")
                    .arg(k);
    }
    return head + QStringLiteral(")\nreturns (\n  bewegt varchar(%1))\nas\nbegin\n  bewegt = '';\n").arg(AccountsPerStatement) +
           body + QStringLiteral("  suspend;\nend\n");
}

inline constexpr const char* dseArtikel = R"sql(select
  w.bezeichnung as warengruppe, 
  iif(a.bezeichnung is null, 'Eingabe Artikelbezeichnung', a.bezeichnung) as artikelbezeichnung,
  a.artikelid,
  a.mwstsatzih as idmwstsatzih,
  a.mwstsatzah as idmwstsatzah,
  decode(a.mwstsatzih, 
         0, (select numwert from einstellungen where (lower(schluessel) = 'mwstsatz0')),
         1, (select numwert from einstellungen where (lower(schluessel) = 'mwstsatz1')),
         2, (select numwert from einstellungen where (lower(schluessel) = 'mwstsatz2')),
         3, (select numwert from einstellungen where (lower(schluessel) = 'mwstsatz3')),
         4, (select numwert from einstellungen where (lower(schluessel) = 'mwstsatz4'))) as mwstsatzih,

  decode(a.mwstsatzah,
         0, (select numwert from einstellungen where (lower(schluessel) = 'mwstsatz0')),
         1, (select numwert from einstellungen where (lower(schluessel) = 'mwstsatz1')),
         2, (select numwert from einstellungen where (lower(schluessel) = 'mwstsatz2')),
         3, (select numwert from einstellungen where (lower(schluessel) = 'mwstsatz3')),
         4, (select numwert from einstellungen where (lower(schluessel) = 'mwstsatz4'))) as mwstsatzah
from
  artikel a left outer join
  warengruppe w on w.id = a.warengruppe
where
  (a.artikelid > 0)
order by
  upper(w.bezeichnung),
  upper(a.bezeichnung)
)sql";

// The same list unordered, with the article's own name beside the shown one, for when the
// server refuses upper() on a name (Windows-1252 "ƒ" has its capital outside the code page):
// the tool then orders the rows as dseArtikel would.
inline constexpr const char* dseArtikelUnordered = R"sql(select
  w.bezeichnung as warengruppe, 
  iif(a.bezeichnung is null, 'Eingabe Artikelbezeichnung', a.bezeichnung) as artikelbezeichnung,
  a.bezeichnung as bezeichnung,
  a.artikelid,
  a.mwstsatzih as idmwstsatzih,
  a.mwstsatzah as idmwstsatzah,
  decode(a.mwstsatzih, 
         0, (select numwert from einstellungen where (lower(schluessel) = 'mwstsatz0')),
         1, (select numwert from einstellungen where (lower(schluessel) = 'mwstsatz1')),
         2, (select numwert from einstellungen where (lower(schluessel) = 'mwstsatz2')),
         3, (select numwert from einstellungen where (lower(schluessel) = 'mwstsatz3')),
         4, (select numwert from einstellungen where (lower(schluessel) = 'mwstsatz4'))) as mwstsatzih,

  decode(a.mwstsatzah,
         0, (select numwert from einstellungen where (lower(schluessel) = 'mwstsatz0')),
         1, (select numwert from einstellungen where (lower(schluessel) = 'mwstsatz1')),
         2, (select numwert from einstellungen where (lower(schluessel) = 'mwstsatz2')),
         3, (select numwert from einstellungen where (lower(schluessel) = 'mwstsatz3')),
         4, (select numwert from einstellungen where (lower(schluessel) = 'mwstsatz4'))) as mwstsatzah
from
  artikel a left outer join
  warengruppe w on w.id = a.warengruppe
where
  (a.artikelid > 0)
)sql";

inline constexpr const char* dseVatRates = R"sql(select
  cast(0 as integer) as id,
  cast(numwert as numeric(15,2)) as mwstsatz
from
  einstellungen
where
  (lower(schluessel) = 'mwstsatz0')

union
select
  cast(1 as integer) as id,
  cast(numwert as numeric(15,2)) as mwstsatz
from
  einstellungen
where
  (lower(schluessel) = 'mwstsatz1')

union
select
  cast(2 as integer) as id,
  cast(numwert as numeric(15,2)) as mwstsatz
from
  einstellungen
where
  (lower(schluessel) = 'mwstsatz2')

union
select
  cast(3 as integer) as id,
  cast(numwert as numeric(15,2)) as mwstsatz
from
  einstellungen
where
  (lower(schluessel) = 'mwstsatz3')

union
select
  cast(4 as integer) as id,
  cast(numwert as numeric(15,2)) as mwstsatz
from
  einstellungen
where
  (lower(schluessel) = 'mwstsatz4')
)sql";

// Why an article was not taken back: gone, or holding another pair.
inline constexpr const char* dseArticlePair = R"sql(select
  mwstsatzih,
  mwstsatzah
from
  artikel
where
  (artikelid = :artikelid)
)sql";

inline constexpr const char* qryRestoreVatRate = R"sql(update
  einstellungen
set
  numwert = :numwert
where
  (lower(schluessel) = lower(:schluessel)) and
  (numwert = :numwertneu)
returning
  old.schluessel
)sql";

// By number: exactly the accounts that followed their slot, and only while they still
// carry the rate it gave them.
inline constexpr const char* qryRestoreKassenbuchkonto = R"sql(update
  kassenbuchkonten
set
  steuersatz = :steuersatzalt
where
  (kontonr = :kontonr) and
  (steuersatz = :steuersatz)
returning
  old.kontonr
)sql";

// Whether this connection's traffic is compressed: Firebird 3 tells it to the connection
// itself (its monitoring tables hold no column for it). NULL or an error from a server that
// does not know the variable.
inline constexpr const char* dseLeitungKomprimiert = R"sql(select
  rdb$get_context('SYSTEM', 'WIRE_COMPRESSED') as komprimiert
from
  rdb$database
)sql";

// The server's wall clock, which decides when a planned change is due.
inline constexpr const char* dseServerZeit = R"sql(select
  current_timestamp as zeit
from
  rdb$database
)sql";

// What names this database on its server whichever way it is reached ("localhost/5302",
// "127.0.0.1/5302", an alias): the file as the server knows it and when it was made. The
// time as the server writes it, to the last digit, so that it reads the same every time.
// The server's date and clock come along: over a slow line every read of its own costs
// round trips.
inline constexpr const char* dseDatenbankIdentitaet = R"sql(select
  mon$database_name as datei,
  cast(mon$creation_date as varchar(30)) as angelegt,
  current_timestamp as zeit
from
  mon$database
)sql";

} // namespace data::sql
