// Shared by the data-access and dataset logger tests: a small customer table in memory
// and scratch SQLite databases reached through the test's own ODBC driver registration.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/db/MemDataSet.h"
#include "platform/db/Odbc.h"

namespace kwtest {

/// Fields ID, NAME (30), CITY, "Unit Price", BORN (date), open, with two customers.
inline kwlog::vcl::TMemDataSet* NewCustomers(kwlog::vcl::TComponent* AOwner) {
  using namespace kwlog::vcl;
  auto* ds = TComponent::New<TMemDataSet>(AOwner);
  ds->FieldDefs()->Add(L"ID", ftInteger);
  ds->FieldDefs()->Add(L"NAME", ftString, 30);
  ds->FieldDefs()->Add(L"CITY", ftString);
  ds->FieldDefs()->Add(L"Unit Price", ftFloat);
  ds->FieldDefs()->Add(L"BORN", ftDate);
  ds->Open();
  const wchar_t* rows[][2] = {{L"Smith", L"Rome"}, {L"Jones", L"Oslo"}};
  int id = 1;
  for (auto& r : rows) {
    ds->Append();
    ds->FieldByName(L"ID")->SetAsInteger(id++);
    ds->FieldByName(L"NAME")->SetAsString(r[0]);
    ds->FieldByName(L"CITY")->SetAsString(r[1]);
    ds->Post();
  }
  ds->First();
  return ds;
}

/// A new, absent SQLite database file under KW_DB_DIR (a Unix path: the driver is native).
inline std::wstring NewDatabasePath(const std::string& tag) {
  const char* dir = std::getenv("KW_DB_DIR");
  std::string path = std::string(dir ? dir : "/tmp") + "/" + tag + "-" +
                     std::to_string(GetCurrentProcessId()) + ".db";
  std::remove(path.c_str());
  return std::wstring(path.begin(), path.end());
}

/// Connection string for a database file through the driver the tests register.
inline std::wstring SqliteConnectionString(const std::wstring& path) {
  return L"Driver={KwLog SQLite3};Database=" + path + L";";
}

/// A connection (owned by AOwner) to a new database made with the statements given.
inline kwlog::vcl::TOdbcConnection* NewDatabase(kwlog::vcl::TComponent* AOwner,
                                                const std::string& tag,
                                                std::initializer_list<const wchar_t*> ddl) {
  auto* c = kwlog::vcl::TComponent::New<kwlog::vcl::TOdbcConnection>(AOwner);
  c->SetConnectionString(SqliteConnectionString(NewDatabasePath(tag)));
  for (const wchar_t* s : ddl) c->ExecSQL(s);
  return c;
}

}  // namespace kwtest
