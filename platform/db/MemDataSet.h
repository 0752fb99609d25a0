// The in-memory data set: field definitions set in code or stored in a form file,
// records held in memory only.
#pragma once

#include "platform/db/DataSet.h"

namespace kwlog::vcl {

/// A data set without a store behind it. Its fields come from FieldDefs (published, so a
/// form file carries them); its records live as long as it stays open.
class TMemDataSet : public TDataSet {
  KW_CLASS(TMemDataSet)
 public:
  /// Published after TDataSet's: FieldDefs.
  static void Publish(TPublisher<TMemDataSet>& p);

 protected:
  std::vector<TRecordValues> InternalOpen() override;
  void InternalPost(const TRecordValues* Old, const TRecordValues& New) override;
  void InternalDelete(const TRecordValues& Record) override;
};

}  // namespace kwlog::vcl
