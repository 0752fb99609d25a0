// Tour stage: an in-memory customer table followed by a dataset logger. One record is
// edited and one inserted; the log shows their CHANGE entries and, written by the
// OnSQLStatement handler, the two statement texts.
#include "examples/demo/TourStage.h"
#include "platform/db/MemDataSet.h"
#include "src/dataset/LogDS.h"

namespace kwdemo {

namespace {

// The host's customer table: records in memory, known to the statements by its TableName.
class TCustomerTable : public vcl::TMemDataSet {
  KW_CLASS(TCustomerTable)
 public:
  static void Publish(vcl::TPublisher<TCustomerTable>& p) {
    p.String(L"TableName", &TCustomerTable::FTableName, &TCustomerTable::FTableName);
  }
  vcl::String FTableName = L"CUSTOMER";
};
KW_REGISTER_CLASS(TCustomerTable, vcl::TMemDataSet)

class TDatasetStage : public TTourStage {
 public:
  void Start(const TTourContext& Context) override {
    FCustomers = vcl::TComponent::New<TCustomerTable>(Context.Form);
    FCustomers->FieldDefs()->Add(L"ID", vcl::ftInteger);
    FCustomers->FieldDefs()->Add(L"NAME", vcl::ftString, 40);
    FCustomers->FieldDefs()->Add(L"CITY", vcl::ftString, 40);
    FCustomers->Open();
    FCustomers->Append();
    FCustomers->FieldByName(L"ID")->SetAsInteger(1);
    FCustomers->FieldByName(L"NAME")->SetAsString(L"Smith");
    FCustomers->FieldByName(L"CITY")->SetAsString(L"Rome");
    FCustomers->Post();
    auto* source = vcl::TComponent::New<vcl::TDataSource>(Context.Form);
    source->SetDataSet(FCustomers);

    FLog = vcl::TComponent::New<kwlog::TKwDatasetLog>(Context.Form);
    UseTourLog(*FLog, Context);
    FLog->SetFilterEvents({kwlog::dbeRecordChanged, kwlog::dbeUpdateData});
    FLog->SetOnSQLStatement(kwlog::TKwLSQLStatementEvent::Bind(
        FLog,
        [this](vcl::TObject*, const vcl::String& SQL) { WriteTourEntry(*FLog, L"SQL", SQL); }));
    FLog->SetDataSource(source);
    FLog->SetActive(true);
  }

  bool Step() override {
    if (FStep++ == 0) {
      FCustomers->Edit();
      FCustomers->FieldByName(L"NAME")->SetAsString(L"Smyth");
      FCustomers->FieldByName(L"CITY")->SetAsString(L"Paris");
      FCustomers->Post();
      return false;
    }
    FCustomers->Append();
    FCustomers->FieldByName(L"ID")->SetAsInteger(7);
    FCustomers->FieldByName(L"NAME")->SetAsString(L"Jones");
    FCustomers->Post();
    return true;
  }

 private:
  vcl::TMemDataSet* FCustomers = nullptr;
  kwlog::TKwDatasetLog* FLog = nullptr;
  int FStep = 0;
};

const bool registered [[maybe_unused]] =
    RegisterTourStage(20, [] { return std::unique_ptr<TTourStage>(new TDatasetStage()); });

}  // namespace

}  // namespace kwdemo
