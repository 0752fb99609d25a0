// The dataset logger's cost on top of the log write: CHANGE entries per second from
// Edit/Post of one field on the in-memory data set against WriteAsString calls per second
// with the same texts, measured side by side in rounds; and the time to build the UPDATE
// text for a 50-field record with 10 changed fields.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/TempFiles.h"
#include "bench/common/Timing.h"
#include "platform/db/MemDataSet.h"
#include "src/dataset/LogDS.h"
#include "src/dataset/LogDSStatement.h"

namespace {

using namespace kwlog;

constexpr int kCycles = 200;
constexpr int kRounds = 7;

int CountLines(const std::string& bytes) {
  int n = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
       at = bytes.find("\r\n", at + 2))
    ++n;
  return n;
}

std::wstring TempLog() {
  std::wstring path = kwbench::WriteTempFile("");
  vcl::DeleteFile(path);
  return path;
}

// Entries per second and plain writes per second, best of the rounds each.
void EntriesVsWrite() {
  vcl::TOwned<vcl::TComponent> owner(vcl::TComponent::New<vcl::TComponent>(nullptr));
  auto* ds = vcl::TComponent::New<vcl::TMemDataSet>(owner.get());
  ds->FieldDefs()->Add(L"ID", vcl::ftInteger);
  ds->FieldDefs()->Add(L"NAME", vcl::ftString, 40);
  ds->Open();
  ds->Append();
  ds->FieldByName(L"ID")->SetAsInteger(1);
  ds->Post();
  auto* source = vcl::TComponent::New<vcl::TDataSource>(owner.get());
  source->SetDataSet(ds);
  auto* logger = vcl::TComponent::New<TKwDatasetLog>(owner.get());
  logger->SetLogFile(TempLog());
  logger->SetDataSource(source);
  logger->SetActive(true);
  auto* writer = vcl::TComponent::New<TKwLogBase>(owner.get());
  writer->SetLogFile(TempLog());

  std::vector<vcl::String> texts;
  logger->SetOnChange(TKwLDataChangeEvent::Bind(
      owner.get(),
      [&](vcl::TObject*, TKwLDBTypeEvent, vcl::TField*, vcl::String& t) { texts.push_back(t); }));
  auto cycle = [&](int i) {
    ds->Edit();
    ds->FieldByName(L"NAME")->SetAsString(L"Name " + vcl::IntToStr(i));
    ds->Post();
  };
  for (int i = 0; i < kCycles; ++i) cycle(i);
  logger->SetOnChange({});
  vcl::DeleteFile(logger->LogFile());

  // One Edit/Post cycle, then the plain writes of the texts that cycle produced, in turn,
  // so that both see the same machine and the same file sizes.
  const std::size_t perCycle = texts.size() / kCycles;
  std::vector<double> ratios;
  double entriesPerS = 0, writesPerS = 0;
  for (int round = 0; round < kRounds; ++round) {
    const int linesBefore = CountLines(kwbench::ReadBytes(logger->LogFile()));
    double logged = 0, written = 0;
    for (int i = 0; i < kCycles; ++i) {
      double t = kwbench::Seconds();
      cycle(i);
      logged += kwbench::Seconds() - t;
      t = kwbench::Seconds();
      for (std::size_t k = 0; k < perCycle; ++k)
        writer->WriteAsString(L"CHANGE", texts[static_cast<std::size_t>(i) * perCycle + k]);
      written += kwbench::Seconds() - t;
    }
    const int entries = CountLines(kwbench::ReadBytes(logger->LogFile())) - linesBefore;
    entriesPerS = entries / logged;
    writesPerS = static_cast<double>(perCycle * kCycles) / written;
    ratios.push_back(entriesPerS / writesPerS);
  }
  std::printf("entries_per_cycle: %zu\n", perCycle);
  std::printf("entries_per_s: %.0f\n", entriesPerS);
  std::printf("writes_per_s: %.0f\n", writesPerS);
  std::printf("entries_vs_write: %.3f\n", kwbench::Median(ratios));
  vcl::DeleteFile(logger->LogFile());
  vcl::DeleteFile(writer->LogFile());
}

void StatementTime() {
  vcl::TOwned<vcl::TMemDataSet> ds(vcl::TComponent::New<vcl::TMemDataSet>(nullptr));
  for (int i = 0; i < 50; ++i)
    ds->FieldDefs()->Add(L"FIELD_" + vcl::IntToStr(i), i % 5 == 0 ? vcl::ftInteger : vcl::ftString);
  ds->Open();
  ds->Append();
  for (int i = 0; i < 50; ++i)
    ds->Fields()[i]->SetAsString(i % 5 == 0 ? vcl::IntToStr(i) : L"value " + vcl::IntToStr(i));
  ds->Post();
  ds->Edit();
  for (int i = 0; i < 50; i += 5) ds->Fields()[i]->SetAsInteger(1000 + i);
  std::size_t sink = 0;
  std::vector<double> samples;
  constexpr int kPerSample = 200;
  for (int s = 0; s < 31; ++s) {
    double t = kwbench::Seconds();
    for (int i = 0; i < kPerSample; ++i) sink += BuildSQLStatement(ds.get()).size();
    samples.push_back((kwbench::Seconds() - t) / kPerSample * 1e6);
  }
  std::printf("statement_chars: %zu\n", sink / (31 * kPerSample));
  std::printf("statement_us: %.2f\n", kwbench::Median(samples));
}

}  // namespace

int main() {
  EntriesVsWrite();
  StatementTime();
  return 0;
}
