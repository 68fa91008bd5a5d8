// Test-only peer: reads a station and a time span as JSON (argument 1) and
// prints the independent prediction's levels and high and low waters.
import { readFileSync } from "node:fs";
import { createTidePredictor } from "@neaps/tide-predictor";

const req = JSON.parse(readFileSync(process.argv[2], "utf8"));
const predictor = createTidePredictor(req.constituents, { nodeCorrections: "schureman" });
const start = new Date(req.start * 1000);
const end = new Date(req.end * 1000);
const timeline = predictor
  .getTimelinePrediction({ start, end, timeFidelity: req.step })
  .map((p) => [Math.round(p.time.getTime() / 1000), p.level]);
const extremes = predictor
  .getExtremesPrediction({ start, end })
  .map((e) => [Math.round(e.time.getTime() / 1000), e.level, e.high ? 1 : 0]);
process.stdout.write(JSON.stringify({ timeline, extremes }));
