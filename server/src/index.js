// `npm start`: the server on HOST:PORT (127.0.0.1:2567 by default).
import { logger } from '@colyseus/core';
import { readConfig } from './config.js';
import { createServer } from './server.js';

let config;
try {
  config = readConfig();
} catch (error) {
  console.error(`orvistar-server: ${error.message}`);
  process.exit(2);
}
const server = await createServer(config);
await server.listen(config.port, config.host);
logger.info(`orvistar-server listening on ${config.host}:${config.port}`);
