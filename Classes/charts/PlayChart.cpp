#include "charts/PlayChart.h"

#include "charts/BmsConverter.h"
#include "charts/ChartLoader.h"
#include "engine/Ref.h"
#include "shared/BridgeData.h"

PlayChart PlayChart::load(std::string_view text, int songId, float recordBpm, int noteOffset, int noteSpeed) {
    // Note numbers start from 1 for every chart, as at the start of a play.
    BridgeData::sharedData()->getCurrentResult().noteCount = 0;
    ChartLoader loader;
    loader.recordBpm = recordBpm;
    loader.offsetCounts = noteOffset * 100;
    loader.speedRate = static_cast<float>(noteSpeed) * 0.1f + 1.0f;
    // As the play screen does: the song's tempo is in force when the notes are made.
    loader.getCountFromTime(0);
    BmsConverter converter(songId);
    if (converter.convert(text)) {
        loader.chartRows = std::move(converter.chartRows);
        loader.plistContein();
    }
    PlayChart chart{loader.playNotes(), loader.playTempo()};
    engine::AutoreleasePool::instance().drain();
    return chart;
}
