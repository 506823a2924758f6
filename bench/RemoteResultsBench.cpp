// The UI thread's share of a search over two servers: merging their sorted answers into
// one list with two sort criteria, 10,000 objects from each, and the longest single
// merge, which bounds a drain slice while input waits. ItemsQueryBench.cpp adds the
// items query against the in-process server; for it the program runs itself again
// through the namespace launcher, as the network suites do.
#include "support/PrivateNetwork.h"
#include "upnp/manager/MergedResultList.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kPerServer = 10000;

std::unique_ptr<MediaObject> Track(int server, int index)
{
    auto object = std::make_unique<MediaObject>();
    object->objectId.SetText(std::to_wstring(server) + L"-" + std::to_wstring(index));
    object->upnpClass.SetText(L"object.item.audioItem.musicTrack");
    auto add = [&](const wchar_t* name, std::wstring value) {
        auto element = std::make_unique<MediaElement>();
        element->name.SetText(name);
        element->value.SetText(value);
        object->AddElement(std::move(element));
    };
    // Artists in order, titles in order within an artist, as each server sorts them.
    add(L"upnp:artist", L"Artist " + std::to_wstring(10000 + index / 20));
    add(L"dc:title", L"Title " + std::to_wstring(100 + index % 20) + (server == 0 ? L" a" : L" b"));
    return object;
}

void BM_MergeTwoServers(benchmark::State& state)
{
    double longest = 0;
    double first = -1;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<MediaObject>> answers[2];
        for (int server = 0; server < 2; ++server) {
            for (int index = 0; index < kPerServer; ++index)
                answers[server].push_back(Track(server, index));
        }
        MergedResultList::Options options;
        options.search = true;
        options.sortCriteria = {{L"upnp:artist", L"", true}, {L"dc:title", L"", true}};
        auto list = std::make_unique<MergedResultList>(options);
        state.ResumeTiming();
        // The answers arrive interleaved, a slice of each server in turn.
        for (int index = 0; index < kPerServer; ++index) {
            for (int server = 0; server < 2; ++server) {
                const auto start = std::chrono::steady_clock::now();
                list->Merge(static_cast<std::size_t>(server), std::move(answers[server][index]), nullptr);
                const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
                // The process's first comparison sets the collation up; it is reported apart.
                if (first < 0)
                    first = took.count();
                else
                    longest = std::max(longest, took.count());
            }
        }
        benchmark::DoNotOptimize(list->Count());
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2 * kPerServer);
    state.counters["longest_merge_us"] = longest;
    state.counters["first_merge_us"] = first;
}
BENCHMARK(BM_MergeTwoServers)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    // Where no namespace can be made, the launcher runs the program anyway with the
    // reason set, and the items query skips.
    if (!IsPrivateNetwork() && std::getenv(NoPrivateNetworkVariable) == nullptr) {
        std::vector<char*> arguments{const_cast<char*>(LUMARO_NAMESPACE_LAUNCHER)};
        arguments.insert(arguments.end(), argv, argv + argc);
        arguments.push_back(nullptr);
        execv(LUMARO_NAMESPACE_LAUNCHER, arguments.data());
        std::perror(LUMARO_NAMESPACE_LAUNCHER);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
