// Runs a batch file in DOSBox, headless and bounded in time, and collects
// the files it leaves on C:.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Which DOSBox runs, and the configuration file of the settings that every
// run shares (dosbox.conf beside this file); each run adds its machine and
// its AUTOEXEC in a second one.
struct Dosbox {
    std::filesystem::path executable;
    std::filesystem::path configuration;
};

struct DosboxJob {
    std::string machine;                        // DOSBox's machine= setting
    std::vector<std::filesystem::path> copies;  // host files put on C: under their own names
    std::map<std::string, std::string> files;   // more files for C:, name to bytes
    std::vector<std::string> batch;             // the batch's lines after @echo off
    int timeout_seconds = 60;
    std::filesystem::path tree;                 // a host folder whose contents C: starts with
};

struct DosboxOutcome {
    bool finished = false;                     // the batch reached its last line
    std::string log;                           // what DOSBox printed, for a failure message
    std::map<std::string, std::string> files;  // C:'s files afterwards, name to bytes
};

DosboxOutcome run_dosbox(const Dosbox& dosbox, const DosboxJob& job);

// Runs the jobs on up to `instances` DOSBox processes at once, each in a
// folder of its own; the outcomes come in the jobs' order.
std::vector<DosboxOutcome> run_dosbox_jobs(const Dosbox& dosbox, const std::vector<DosboxJob>& jobs,
                                           unsigned instances);
