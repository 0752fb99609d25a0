// The in-memory data set: the base class keeps the records, so there is no store to write.
#include "platform/db/MemDataSet.h"

namespace kwlog::vcl {

void TMemDataSet::Publish(TPublisher<TMemDataSet>& p) {
  p.Collection(L"FieldDefs", &TMemDataSet::FieldDefs);
}
KW_REGISTER_CLASS(TMemDataSet, TDataSet)

std::vector<TRecordValues> TMemDataSet::InternalOpen() {
  if (FieldDefs()->Count() == 0) DatabaseError(L"Cannot open a dataset without field definitions");
  return {};
}

void TMemDataSet::InternalPost(const TRecordValues*, const TRecordValues&) {}
void TMemDataSet::InternalDelete(const TRecordValues&) {}

}  // namespace kwlog::vcl
