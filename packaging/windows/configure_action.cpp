// The installer's custom actions for a setup at install time. ScheduleConfigure (immediate)
// packs the installed program's path and its --configure arguments, one field per argument,
// into the data of RunConfigure (deferred, not impersonated, so with the installer's elevated
// rights). RunConfigure starts the program with those arguments, each quoted so that it
// arrives as exactly one argument, writes each line the program prints into the installer's
// log, and fails the install (which the installer then rolls back) when the program ends with
// any code but 0. The PIN and the portal key travel only in RunConfigure's data, which the
// package lists among its hidden properties together with PIN and PORTALKEY.
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <string>
#include <vector>

#include "command_line.h"

namespace {

constexpr DWORD kMaxOutput = 64 * 1024;

// A text the installer gives by the two-call convention: the size first, then the text.
template <typename Call>
std::wstring sized_text(Call call) {
  DWORD size = 0;
  wchar_t empty[1] = L"";
  if (call(empty, &size) != ERROR_MORE_DATA) return L"";
  std::wstring value(size + 1, L'\0');
  size += 1;
  if (call(value.data(), &size) != ERROR_SUCCESS) return L"";
  value.resize(size);
  return value;
}

std::wstring property(MSIHANDLE install, const wchar_t* name) {
  return sized_text([&](wchar_t* buffer, DWORD* size) {
    return MsiGetPropertyW(install, name, buffer, size);
  });
}

// "[#File]" and the like, formatted by the installer.
std::wstring formatted(MSIHANDLE install, const wchar_t* text) {
  PMSIHANDLE record = MsiCreateRecord(0);
  MsiRecordSetStringW(record, 0, text);
  return sized_text([&](wchar_t* buffer, DWORD* size) {
    return MsiFormatRecordW(install, record, buffer, size);
  });
}

// One line into the installer's log; an error is also shown where the installer has a UI.
void report(MSIHANDLE install, INSTALLMESSAGE kind, const std::wstring& line) {
  PMSIHANDLE record = MsiCreateRecord(1);
  MsiRecordSetStringW(record, 0, L"[1]");
  MsiRecordSetStringW(record, 1, line.c_str());
  MsiProcessMessage(install, kind, record);
}

void report_lines(MSIHANDLE install, INSTALLMESSAGE kind, const std::wstring& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (!line.empty()) report(install, kind, line);
    start = end + 1;
  }
}

std::wstring system_message(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length ? std::wstring(text, length) : L"Unknown error.";
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) {
    message.pop_back();
  }
  return message + L" (os error " + std::to_wstring(error) + L")";
}

std::wstring from_utf8(const std::string& bytes) {
  if (bytes.empty()) return L"";
  const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                         nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                      length);
  return text;
}

struct Outcome {
  bool started = false;
  DWORD exit_code = 0;
  std::wstring output;  // standard output and standard error, as printed
  std::wstring failure;  // why it could not be started or awaited
};

// Runs the program with the arguments, standard output and standard error into one pipe.
Outcome run(const std::wstring& program, const std::vector<std::wstring>& arguments) {
  Outcome outcome;
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) {
    outcome.failure = L"Could not make a pipe: " + system_message(GetLastError());
    return outcome;
  }
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION process{};
  std::wstring line = command_line(program, arguments);
  const BOOL created = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  const DWORD create_error = GetLastError();
  CloseHandle(write_end);
  if (!created) {
    CloseHandle(read_end);
    outcome.failure = L"Could not start " + program + L": " + system_message(create_error);
    return outcome;
  }
  outcome.started = true;
  CloseHandle(process.hThread);

  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    if (bytes.size() < kMaxOutput) bytes.append(buffer, got);
  }
  CloseHandle(read_end);
  WaitForSingleObject(process.hProcess, INFINITE);
  if (!GetExitCodeProcess(process.hProcess, &outcome.exit_code)) {
    outcome.failure = L"Could not read how " + program + L" ended: " +
                      system_message(GetLastError());
  }
  CloseHandle(process.hProcess);
  outcome.output = from_utf8(bytes);
  return outcome;
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall ScheduleConfigure(MSIHANDLE install) {
  std::vector<std::wstring> fields{formatted(install, L"[#QuorvaneExam.exe]"), L"--configure"};
  const std::wstring school = property(install, L"SCHOOL");
  const std::wstring pin = property(install, L"PIN");
  // The program itself answers a missing value with its usage line.
  if (!school.empty()) fields.insert(fields.end(), {L"--school", school});
  if (!pin.empty()) fields.insert(fields.end(), {L"--pin", pin});
  const std::wstring portal_key = property(install, L"PORTALKEY");
  if (!portal_key.empty()) fields.insert(fields.end(), {L"--portal-key", portal_key});
  // The school's sign-in hosts, one --sign-in each.
  for (const std::wstring& host : list_items(property(install, L"SIGN_IN"))) {
    fields.insert(fields.end(), {L"--sign-in", host});
  }
  // The spell checker's language (SPELLING_LANGUAGE=en-GB), for a candidate granted it.
  const std::wstring language = property(install, L"SPELLING_LANGUAGE");
  if (!language.empty()) fields.insert(fields.end(), {L"--language", language});
  if (MsiSetPropertyW(install, L"RunConfigure", pack_fields(fields).c_str()) != ERROR_SUCCESS) {
    return ERROR_INSTALL_FAILURE;
  }
  return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall RunConfigure(MSIHANDLE install) {
  const auto fields = unpack_fields(property(install, L"CustomActionData"));
  // Wine keeps this data as a property of the install once the action is over, and lists it
  // in a verbose log; Windows refuses property changes here (and hides the data anyway).
  MsiSetPropertyW(install, L"CustomActionData", L"");
  if (!fields || fields->empty()) {
    report(install, INSTALLMESSAGE_ERROR, L"The setup's data could not be read.");
    return ERROR_INSTALL_FAILURE;
  }
  const std::wstring program = fields->front();
  const std::vector<std::wstring> arguments(fields->begin() + 1, fields->end());
  const Outcome outcome = run(program, arguments);
  if (!outcome.failure.empty()) {
    report(install, INSTALLMESSAGE_ERROR, outcome.failure);
    return ERROR_INSTALL_FAILURE;
  }
  if (outcome.exit_code != 0) {
    const std::wstring ended =
        L"QuorvaneExam.exe --configure ended with code " + std::to_wstring(outcome.exit_code);
    // The program's own line; a program that said nothing (a crash) is still reported.
    if (outcome.output.find_first_not_of(L"\r\n") == std::wstring::npos) {
      report(install, INSTALLMESSAGE_ERROR, ended);
    } else {
      report_lines(install, INSTALLMESSAGE_ERROR, outcome.output);
      report(install, INSTALLMESSAGE_INFO, ended);
    }
    return ERROR_INSTALL_FAILURE;
  }
  report_lines(install, INSTALLMESSAGE_INFO, outcome.output);
  return ERROR_SUCCESS;
}

// Once RunConfigure is scheduled its data travels in the install script, so the PIN, the
// portal key and that data are no longer needed as properties: they are emptied, which keeps them out of the
// property list at the end of a verbose log also where MsiHiddenProperties is not honoured.
extern "C" __declspec(dllexport) UINT __stdcall ForgetPin(MSIHANDLE install) {
  if (MsiSetPropertyW(install, L"PIN", L"") != ERROR_SUCCESS ||
      MsiSetPropertyW(install, L"PORTALKEY", L"") != ERROR_SUCCESS ||
      MsiSetPropertyW(install, L"RunConfigure", L"") != ERROR_SUCCESS) {
    return ERROR_INSTALL_FAILURE;
  }
  return ERROR_SUCCESS;
}
