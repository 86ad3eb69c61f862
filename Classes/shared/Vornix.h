#pragma once

#include <cstdint>
#include <random>
#include <string>

#include <picojson.h>

#include "engine/HttpRequest.h"
#include "engine/Variant.h"

// Static helpers of the game, no instances: storage folders, random values, the save-data
// readers, the song filter of the selection lists, the reading of chart files and the sending of
// server requests.
class Vornix {
  public:
    Vornix() = delete;

    // Songs 1 to kLastSong are the ones this build offers.
    static constexpr int kLastSong = 28;
    static bool checkMusic(int songId);
    // The large artwork of a song: "res/artwork/%i_%if.png" (group, art) when that file exists,
    // else the same name ending ".jpg"; looked up without asking for a missing picture.
    static std::string largeArtworkPath(int group, int art);

    // Creates writable path + name (relative, ending with '/') unless it is there already.
    static void createFolder(const std::string& name);
    // A failure to write in the data folder, said on stderr, unless the folder has been said at
    // the start to be one that cannot be written: the saves that then fail in it (the result, the
    // outbox, the replays) are that same cause, said once.
    static void sayDataFolderProblem(const std::string& message);
    static void dataFolderCannotBeWritten();

    // Reseeds the shared generator with one 32-bit value from the system's secure source.
    static void initRand();
    // Reseeds, then draws uniformly from min..max inclusive (the bounds in either order).
    static int getRand(int min, int max);
    // A fixed-step run gives the same frames every time: the shared generator is seeded once with
    // `seed` and never reseeded, so the play field's animations follow the same course.
    static void useFixedSeed(uint32_t seed);
    // count characters drawn uniformly from [a-zA-Z0-9] with the system's secure source; empty
    // for count <= 0, and empty when the secure source fails (a guessable code is never made).
    static std::string createRandomString(int count);

    // The clear records of "save/save.plist"; an empty list when the file is missing or unreadable.
    static engine::VariantList getSaveData();
    // The rank code of a score: 8 for 1000000, 7 from 950000, 6 from 900000, 5 from 850000, 4 from
    // 800000, 3 below that, 0 for a negative score.
    static int rankSelect(int score);

    // The scroll speed setting as the player reads it: 1 + n / 10 with one decimal for n from
    // -5 to 30 ("0.5" to "4.0"), empty for anything else.
    static std::string speedStr(int n);

    // Far beyond any real chart; a larger file is not read at all.
    static constexpr size_t kMaxChartBytes = 16 << 20;
    // The text of a chart file at its full path: regular files up to kMaxChartBytes only. False,
    // with what is wrong ("is larger than 16 MiB"), for anything else.
    static bool readChartFile(const std::string& fullPath, std::string& text, std::string& reason);

    // The lines of a chart file (packaged resources are found by relative path), split as
    // splitLine does on "\n\r"; no lines when the file cannot be read.
    static engine::VariantList readBMS(const std::string& path);
    // The pieces of text between delimiter characters. Pieces shorter than 2 characters are
    // dropped and the text after the last delimiter is ignored, so an unfinished last line
    // never counts.
    static engine::VariantList splitLine(const std::string& text, const std::string& delimiters);

    // ---- server requests (replies are read with ServerReply) ----

    // Sends a fully built request through the HTTP client with cookies kept in the client's
    // default file; the client keeps it until the reply is delivered. The outcome comes only
    // through the request's callback.
    static void sendData(engine::HttpRequest* request);
    // The identity block most requests start from: "player", the player number in decimal ("0"
    // when not registered), and "code", the session code of this run.
    static picojson::object getJsonData();
    // The body of a request: the object as compact JSON, members in byte order of their keys.
    // Every value is to be a JSON string (numbers as their decimal text, std::to_string).
    static std::string jsonBody(const picojson::object& fields);
    // POSTs jsonBody(fields) to the php URL + endpoint ("login.php") with the tag; the reply goes
    // to handler while owner is alive (a screen that has gone is never called back).
    static void postJson(const std::string& endpoint, const std::string& tag, const picojson::object& fields,
                         engine::Ref* owner, engine::HttpRequest::Callback handler);
    // GETs the server's URL + path ("replays/1/2/3") with the tag; the reply goes to handler while
    // owner is alive. A failed exchange is said on stderr as postJson's are.
    static void getFile(const std::string& path, const std::string& tag, engine::Ref* owner,
                        engine::HttpRequest::Callback handler);

    static constexpr const char* kRandomAlphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

  private:
    static std::mt19937& sharedGenerator();
};
