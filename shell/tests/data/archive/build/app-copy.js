import './worker.js';
console.log('app');
